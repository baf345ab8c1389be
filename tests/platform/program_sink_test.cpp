#include "platform/program_sink.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/failure.h"

namespace orvalia {
namespace {

// A sink of its own lines only, as a test's sink or a controller's would be.
class LineSink final : public ProgramSink {
  public:
    void WriteLine(std::string_view block) override { lines.emplace_back(block); }
    void Commit() override {}
    std::vector<std::string> lines;
};

// Blocks at once are the bytes of their lines one at a time, in the file and in memory, small
// ones into the buffer and pieces larger than it straight through.
TEST(ProgramSink, BlocksAtOnceWriteTheBytesOfTheirLines) {
    std::string big;
    for (int k = 0; k < 60000; ++k) big += "N" + std::to_string(k) + " G01 X1.000 Y2.000;\r\n";
    ASSERT_GT(big.size(), 1u << 20);
    const std::string want = "N1 G90;\r\nN2 G00 X0 Y0;\r\nN3 M02;\r\n" + big + "N4 M02;\r\n";
    auto writeInto = [&](ProgramSink& sink) {
        sink.WriteLine("N1 G90;");
        sink.WriteBlocks("N2 G00 X0 Y0;\r\nN3 M02;\r\n", 2, "\r\n");
        sink.WriteBlocks(big, 60000, "\r\n");
        sink.WriteLineEnded("N4 M02;", "\r\n");
        sink.Commit();
    };
    std::string text;
    writeInto(*CreateProgramMemorySink(text));
    EXPECT_TRUE(text == want);

    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / "orvalia-program-sink-test.iso";
    writeInto(*CreateProgramFileSink(path.string()));
    std::ifstream file(path, std::ios::binary);
    const std::string written{std::istreambuf_iterator<char>(file), {}};
    EXPECT_TRUE(written == want);
    std::filesystem::remove(path);
}

TEST(ProgramSink, BlocksAtOnceGoOneAtATimeIntoASinkWithoutItsOwn) {
    LineSink sink;
    sink.WriteBlocks("G0 X1\r\nG1 X2\r\n", 2, "\r\n");
    EXPECT_EQ(sink.lines, (std::vector<std::string>{"G0 X1", "G1 X2"}));
    EXPECT_THROW(sink.WriteBlocks("G0 X1\nG1 X2\n", 2, "\n"), Failure);  // CR LF only
    EXPECT_THROW(sink.WriteBlocks("G0 X1\r\nG1", 2, "\r\n"), Failure);   // not ended
}

}  // namespace
}  // namespace orvalia
