// What a refused option value must do, through the built program: status
// 2, nothing on standard output, one line on standard error that starts
// with the message, and no file beside the input `in.bmp`.
#ifndef BMP332_TESTS_REFUSED_VALUE_H
#define BMP332_TESTS_REFUSED_VALUE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tool_runner.h"

inline void ExpectRefusedValue(const std::string& program, const TempDir& dir, const std::string& option,
                               const std::string& message)
{
    SCOPED_TRACE(option);
    const RunResult r = RunProgram(program, {option, "in.bmp", "out.h", "img"}, dir.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind(message, 0), 0u) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1);
    EXPECT_EQ(dir.List(), std::vector<std::string> {"in.bmp"});
}

#endif
