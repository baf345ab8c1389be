/*
 * Runs the batch command through the shell and hands back its exit status and both streams as
 * text. SetUp makes the folder that In, Write and Run work in, and TearDown deletes it with its
 * contents. Files stay between the runs of one test, but a new Run writes over the .out and .err
 * of the one before.
 */
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace orvalia::testing {

// What one run of the batch command gave.
struct CliOutcome {
    int status = -1;
    std::string out, err;
};

// A test that runs the batch command in a folder of its own, so that default program names
// land there and nothing of one test meets another.
class CliFolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process number keeps test processes running side by side apart; the suite and test
        // names do so within one process.
        folder_ = std::filesystem::temp_directory_path() /
                  ("orvalia-cli-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name() +
                   "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::string In(const std::string& name) const { return (folder_ / name).string(); }
    std::string Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(In(name), std::ios::binary) << bytes;
        return In(name);
    }
    CliOutcome Run(const std::vector<std::string>& args) const {
        std::string command = "cd " + Quoted(folder_.string()) + " && " + Quoted(ORVALIA_CLI);
        for (const std::string& arg : args) command += " " + Quoted(arg);
        command += " </dev/null >" + Quoted(In(".out")) + " 2>" + Quoted(In(".err"));
        const int status = std::system(command.c_str());
        CliOutcome outcome;
        // std::system gives a wait status, in which exit status 2 stands as 512 on Linux, so it
        // has to be unpacked.
        outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        outcome.out = ReadFile(In(".out"));
        outcome.err = ReadFile(In(".err"));
        return outcome;
    }

    static std::string Quoted(const std::string& text) {
        std::string quoted = "'";
        // Nothing can be escaped inside single quotes, so a quote ends the quoting, adds an
        // escaped quote and starts again: a'b becomes 'a'\''b'.
        for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return quoted + "'";
    }

    std::filesystem::path folder_;
};

}  // namespace orvalia::testing
