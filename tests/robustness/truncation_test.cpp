// Every drawing we have, cut short: at every line boundary, and at every byte for the small
// ones. Each cut must go through the analysis and all passes and end normally or with a
// reported failure, never with a crash, a hang or an unsound program.
//
// Cutting a large file at each of its line boundaries reads it again for each cut, which for
// the largest real drawings (a megabyte, a hundred thousand lines) takes hours. By default a
// file is cut at every boundary while the sweep reads at most kReadBudget bytes of it, and
// beyond that at boundaries spread evenly (always the same ones) so that it reads about that
// much. ORVALIA_SWEEP=full in the environment cuts every file at every boundary.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "road.h"
#include "support/test_support.h"

namespace orvalia {
namespace {

namespace fs = std::filesystem;

// Files up to this size are cut at every byte as well.
constexpr std::size_t kEveryByteUpTo = 8 * 1024;
// Bytes of drawing a sampled sweep reads per file, over all its cuts and passes.
constexpr double kReadBudget = 160e6;

bool FullSweep() {
    const char* sweep = std::getenv("ORVALIA_SWEEP");
    return sweep && std::string(sweep) == "full";
}

// A file of the sweep; shown by its name alone in test listings.
struct SweepFile {
    std::string path;
};
void PrintTo(const SweepFile& file, std::ostream* out) {
    *out << fs::path(file.path).filename().string();
}

std::vector<SweepFile> SweepFiles() {
    std::vector<SweepFile> files;
    for (const char* root : {ORVALIA_EXAMPLES, ORVALIA_FIXTURES, ORVALIA_CORPUS}) {
        std::error_code error;
        if (!fs::is_directory(root, error)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(root, error)) {
            if (entry.is_regular_file()) files.push_back({entry.path().string()});
        }
    }
    std::sort(files.begin(), files.end(),
              [](const SweepFile& a, const SweepFile& b) { return a.path < b.path; });
    return files;
}

// Where a file is cut: after every line end (CR, LF, and between a CR and its LF too), at every
// byte of a small file, and at its very end.
std::vector<std::size_t> CutPoints(const std::string& bytes, bool full) {
    std::vector<std::size_t> cuts;
    if (bytes.size() <= kEveryByteUpTo) {
        for (std::size_t at = 0; at <= bytes.size(); ++at) cuts.push_back(at);
        return cuts;
    }
    std::vector<std::size_t> lines{0};
    for (std::size_t at = 1; at <= bytes.size(); ++at) {
        const char before = bytes[at - 1];
        if (before == '\r' || before == '\n') lines.push_back(at);
    }
    if (lines.back() != bytes.size()) lines.push_back(bytes.size());
    // Four passes read each cut up to its end: about 4 * size / 2 bytes per cut.
    const double perCut = 2.0 * static_cast<double>(bytes.size());
    const std::size_t room = static_cast<std::size_t>(kReadBudget / perCut);
    if (full || lines.size() <= room) return lines;
    const std::size_t keep = std::max<std::size_t>(room, 2);
    for (std::size_t k = 0; k < keep; ++k) {
        cuts.push_back(lines[k * (lines.size() - 1) / (keep - 1)]);
    }
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    return cuts;
}

std::string TestName(const ::testing::TestParamInfo<SweepFile>& info) {
    std::string name =
        std::to_string(info.index) + "_" + fs::path(info.param.path).filename().string();
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

class Truncation : public ::testing::TestWithParam<SweepFile> {};

TEST_P(Truncation, EveryCutEndsNormallyOrWithAReportedFailure) {
    const std::string& path = GetParam().path;
    const std::string bytes = testing::ReadFile(path);
    const std::vector<std::size_t> cuts = CutPoints(bytes, FullSweep());
    int shown = 0;
    for (const std::size_t cut : cuts) {
        const testing::Road road = testing::RunRoad(std::string_view(bytes).substr(0, cut));
        if (!road.problem.empty() && shown++ < 5) {
            ADD_FAILURE() << path << " cut after byte " << cut << ": " << road.problem;
        }
    }
    RecordProperty("cuts", static_cast<int>(cuts.size()));
    std::printf("%zu cuts of %s (%zu bytes)\n", cuts.size(), path.c_str(), bytes.size());
}

// The cam road reads every line end and every section, so each cut takes it elsewhere.
class CamTruncation : public ::testing::TestWithParam<SweepFile> {};

TEST_P(CamTruncation, EveryCutEndsNormallyOrWithAReportedFailure) {
    const std::string& path = GetParam().path;
    const std::string bytes = testing::ReadFile(path);
    const std::vector<std::size_t> cuts = CutPoints(bytes, FullSweep());
    int shown = 0;
    for (const std::size_t cut : cuts) {
        const testing::Road road =
            testing::RunRoad(std::string_view(bytes).substr(0, cut), false, "", true);
        if (!road.problem.empty() && shown++ < 5) {
            ADD_FAILURE() << path << " cut after byte " << cut << ": " << road.problem;
        }
    }
    RecordProperty("cuts", static_cast<int>(cuts.size()));
}

INSTANTIATE_TEST_SUITE_P(Drawings, CamTruncation, ::testing::ValuesIn(SweepFiles()), TestName);
INSTANTIATE_TEST_SUITE_P(Drawings, Truncation, ::testing::ValuesIn(SweepFiles()), TestName);

TEST(TruncationSweep, FindsTheDrawings) {
    // The sweep would pass vacuously without them.
    const std::vector<SweepFile> files = SweepFiles();
    EXPECT_TRUE(std::any_of(files.begin(), files.end(), [](const SweepFile& file) {
        return file.path.find("bracket.dxf") != std::string::npos;
    }));
}

}  // namespace
}  // namespace orvalia
