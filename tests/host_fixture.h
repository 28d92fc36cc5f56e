// What the Linux host's tests that start a LinuxHost share: its environment and its refusal.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <utility>

#include "host/linux/linux_host.h"

using Variables = std::map<std::string, std::string>;

// An environment holding just these variables; a value of "-" leaves one unset.
inline Environment EnvironmentOf(Variables variables) {
  return [variables = std::move(variables)](const char* name) -> std::optional<std::string> {
    const auto found = variables.find(name);
    if (found == variables.end() || found->second == "-") return std::nullopt;
    return found->second;
  };
}

// What InitTask says on standard error when it refuses the start; empty when it starts.
inline std::string Refusal(LinuxHost& host) {
  testing::internal::CaptureStderr();
  const uint16_t instance = host.InitTask();
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(instance == 0, !said.empty()) << said;
  return said;
}
