// Every drawing we have on both roads: whatever the exact road opens, the cam road opens too,
// and the cam road ends every drawing normally or with a reported failure.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "road.h"
#include "support/test_support.h"

namespace orvalia {
namespace {

namespace fs = std::filesystem;

TEST(CamCorpus, WhatTheExactRoadOpensTheCamRoadOpensToo) {
    int opened = 0;
    for (const char* root : {ORVALIA_EXAMPLES, ORVALIA_CORPUS, ORVALIA_FIXTURES "/cam/model"}) {
        std::error_code error;
        if (!fs::is_directory(root, error)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(root, error)) {
            const std::string name = entry.path().filename().string();
            if (!entry.is_regular_file() || name == "PROVENANCE.md") continue;
            SCOPED_TRACE(entry.path().string());
            const std::string bytes = testing::ReadFile(entry.path().string());
            const testing::Road exact = testing::RunRoad(bytes);
            const testing::Road cam = testing::RunRoad(bytes, false, "", true);
            EXPECT_EQ(cam.problem, "");
            if (exact.openFailure.empty()) {
                EXPECT_EQ(cam.openFailure, "");
            }
            opened += cam.openFailure.empty();
        }
    }
    EXPECT_GE(opened, 40) << "the corpus is missing";
}

}  // namespace
}  // namespace orvalia
