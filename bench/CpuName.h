// The processor's name as the system reports it (the first "model name" of /proc/cpuinfo), for
// the benchmarks' headings.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>

inline std::string CpuName() {
  std::FILE* info = std::fopen("/proc/cpuinfo", "r");
  std::string name = "unknown processor";
  if (!info) return name;
  char line[512];
  while (std::fgets(line, sizeof line, info))
    if (std::strncmp(line, "model name", 10) == 0) {
      const char* colon = std::strchr(line, ':');
      if (colon) name = std::string(colon + 1 + (colon[1] == ' ')).substr(0, 200);
      if (!name.empty() && name.back() == '\n') name.pop_back();
      break;
    }
  std::fclose(info);
  return name;
}
