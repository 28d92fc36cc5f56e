/*
 * Builds the JSON options that open an image in QEMU and later reopen it, and searches QEMU's
 * report on the image for other files. Both sets of options use the node names "d" and "f", so the
 * second can refer to what the first created.
 */
#include "host/image/qemu_image.h"

#include "host/image/disk_format.h"
#include "host/json_text.h"

namespace {

// The formats whose node takes a backing file, and so the option that names none.
bool TakesBacking(const std::string& qemu_format) {
  return qemu_format == "qcow2" || qemu_format == "qcow" || qemu_format == "qed" ||
         qemu_format == "vmdk";
}

// The name comes from the image, so it passes through QuotedImageText before it joins a message.
std::string Named(const nlohmann::json& value) {
  return value.is_string() ? QuotedImageText(value.get<std::string>()) : "a file it does not name";
}

}  // namespace

nlohmann::json QemuNodeOptions(const std::string& qemu_format, int inherited) {
  // auto-read-only: the file node follows its user, read-only until the node is made writable.
  nlohmann::json options = {{"driver", qemu_format},
                            {"node-name", "d"},
                            {"read-only", true},
                            {"file",
                             {{"driver", "file"},
                              {"node-name", "f"},
                              {"filename", "/dev/fd/" + std::to_string(inherited)},
                              {"read-only", false},
                              {"auto-read-only", true}}}};
  // backing null: even a backing file that the checks missed is never opened.
  if (TakesBacking(qemu_format)) options["backing"] = nullptr;
  return options;
}

// A reopen resets options left out to their defaults, so omitting read-only is what makes the node
// writable.
nlohmann::json QemuReopenOptions(const std::string& qemu_format) {
  nlohmann::json options = {{"driver", qemu_format}, {"node-name", "d"}, {"file", "f"}};
  if (TakesBacking(qemu_format)) options["backing"] = nullptr;
  return options;
}

std::string QemuReferences(const nlohmann::json& image, const std::string& own_file) {
  if (!image.is_object()) return "cannot be examined: QEMU said nothing readable of it";
  // The key's presence is enough: a value that is no string still counts as a reference.
  if (image.contains("backing-filename")) {
    return RefersToAnother("backing file", Named(image["backing-filename"]));
  }
  const nlohmann::json::json_pointer data("/format-specific/data");
  if (!image.contains(data) || !image[data].is_object()) return "";
  const nlohmann::json& specific = image[data];
  if (specific.contains("data-file")) {
    return RefersToAnother("external data file", Named(specific["data-file"]));
  }
  if (specific.contains("extents") && specific["extents"].is_array()) {
    for (const nlohmann::json& extent : specific["extents"]) {
      // An extent without a filename becomes null, which equals no string, so it is reported too;
      // with own_file "/dev/fd/5", only extents naming exactly that pass.
      const nlohmann::json name =
          extent.is_object() && extent.contains("filename") ? extent["filename"] : nlohmann::json();
      if (name != own_file) return RefersToAnother("extent", Named(name));
    }
  }
  return "";
}
