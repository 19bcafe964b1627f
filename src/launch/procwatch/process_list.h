#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One running process as a snapshot saw it.
struct ProcessEntry {
    std::string name;  // the image name as Windows reports it; the wait upper-cases it in place
    std::uint32_t pid = 0;
};

// The running processes in the order Windows enumerated them; owns its entries.
using ProcessList = std::vector<std::unique_ptr<ProcessEntry>>;

// Destroys every entry, in list order, and leaves the list empty.
void ClearProcessList(ProcessList& list);
