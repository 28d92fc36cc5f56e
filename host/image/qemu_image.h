// An image file as QEMU opens it for the task: the one file the task has open, reached as
// /dev/fd/N, as the single file node of its format, with no backing file; and what QEMU, once it
// has opened that node, says the image refers to beyond itself.
#pragma once
#include <nlohmann/json.hpp>
#include <string>

// The options of the format node over the file node of the inherited descriptor, as QEMU's
// blockdev options in JSON, the node read-only: the file is opened for writing only when the
// node is reopened writable.
nlohmann::json QemuNodeOptions(const std::string& qemu_format, int inherited);
// The options that reopen that node writable, its file node kept.
nlohmann::json QemuReopenOptions(const std::string& qemu_format);

// What the image of a node QEMU opened refers to beyond itself (a backing file, an external
// data file, an extent in another file), from the node's "image" information, a phrase that
// follows the image's kind ("a qcow2 image that ..."); empty when it stands alone in own_file.
std::string QemuReferences(const nlohmann::json& image, const std::string& own_file);
