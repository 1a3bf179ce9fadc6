// What the system reports of the processor (/proc/cpuinfo), for the benchmarks' headings.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>

// The first value of a field of /proc/cpuinfo ("model name", "vendor_id", "cpu family"), or
// fallback.
inline std::string CpuField(const char* field, const std::string& fallback) {
  std::FILE* info = std::fopen("/proc/cpuinfo", "r");
  std::string value = fallback;
  if (!info) return value;
  const size_t length = std::strlen(field);
  char line[512];
  while (std::fgets(line, sizeof line, info))
    if (std::strncmp(line, field, length) == 0 && (line[length] == ' ' || line[length] == '\t')) {
      const char* colon = std::strchr(line, ':');
      if (colon) value = std::string(colon + 1 + (colon[1] == ' ')).substr(0, 200);
      if (!value.empty() && value.back() == '\n') value.pop_back();
      break;
    }
  std::fclose(info);
  return value;
}

// The processor's name (the first "model name").
inline std::string CpuName() { return CpuField("model name", "unknown processor"); }
