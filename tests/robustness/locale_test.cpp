// The window's toolkit sets the C library's locale from the user's environment, after which
// printf, strtod and streams write and read a decimal comma under a German locale. The core
// must not notice. So these tests run under the locale of the environment, as the window does
// (CI runs them under LC_ALL=C and LC_ALL=de_DE.UTF-8), and one compares whole roads under
// both locales.

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>

#include "road.h"
#include "support/test_support.h"

namespace orvalia {
namespace {

class UserLocale : public ::testing::Environment {
  public:
    void SetUp() override { std::setlocale(LC_ALL, ""); }
};
[[maybe_unused]] const auto* const kUserLocale =
    ::testing::AddGlobalTestEnvironment(new UserLocale);

// Restores the locale the test found.
class LocaleScope {
  public:
    LocaleScope() : saved_(std::setlocale(LC_ALL, nullptr)) {}
    ~LocaleScope() { std::setlocale(LC_ALL, saved_.c_str()); }

  private:
    std::string saved_;
};

TEST(Locale, TheRoadIsTheSameUnderADecimalCommaLocale) {
    LocaleScope scope;
    const char* const drawings[] = {"bracket.dxf", "first-steps.dxf", "pyramid.dxf"};
    for (const char* name : drawings) {
        SCOPED_TRACE(name);
        const std::string drawing = testing::ReadFile(std::string(ORVALIA_EXAMPLES) + "/" + name);
        ASSERT_FALSE(drawing.empty());
        ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
        const testing::Road plain = testing::RunRoad(drawing, true);
        ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr)
            << "the locale de_DE.UTF-8 is missing (Debian's locales-all)";
        // The locale is in force: the C library now writes a decimal comma.
        char text[16];
        std::snprintf(text, sizeof text, "%.1f", 1.5);
        ASSERT_EQ(std::string(text), "1,5");
        const testing::Road comma = testing::RunRoad(drawing, true);

        EXPECT_EQ(plain.problem, "");
        EXPECT_EQ(plain.isoFailure, "");
        EXPECT_FALSE(plain.program.empty());
        EXPECT_EQ(comma.program, plain.program);
        EXPECT_EQ(comma.canvasLog, plain.canvasLog);
        EXPECT_EQ(comma.messages, plain.messages);
    }
}

}  // namespace
}  // namespace orvalia
