#include "host/boxes/window_chooser.h"

#include <FL/Fl.H>
#include <FL/Fl_File_Browser.H>
#include <FL/Fl_File_Chooser.H>
#include <FL/Fl_Image.H>
#include <FL/Fl_Menu_Button.H>
#include <FL/Fl_Pixmap.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "host/boxes/toolkit_preferences.h"
#include "host/boxes/x_errors.h"

namespace {

// The extensions the host takes an image's format from come first; the chooser adds every file,
// for a raw image named otherwise.
constexpr const char* IMAGE_FILTER =
    "Disk images (*.{img,ima,raw,qcow2,qcow,vdi,vmdk,vhd,vhdx,vpc,qed})";
constexpr const char* USE_LABEL = "Use as drive C:";

// A part of the chooser it keeps to itself: its list of files, or its favourites menu.
template <typename Part>
Part* PartIn(Fl_Group* group) {
  for (int i = 0; i < group->children(); ++i) {
    Fl_Widget* child = group->child(i);
    if (auto* part = dynamic_cast<Part*>(child)) return part;
    if (Fl_Group* inner = child->as_group()) {
      if (Part* part = PartIn<Part>(inner)) return part;
    }
  }
  return nullptr;
}

// Makes the chooser with no home for its preferences, then gives its favourites the home HOME
// names.
std::unique_ptr<Fl_File_Chooser> MadeWithoutPreferences(const DriveChooserCall& call) {
  std::unique_ptr<Fl_File_Chooser> chooser;
  std::string no_home;
  WithoutUserPreferences([&] {
    no_home = std::getenv("HOME");
    chooser = std::make_unique<Fl_File_Chooser>(call.start, IMAGE_FILTER,
                                                Fl_File_Chooser::DIRECTORY, call.title);
    chooser->preview(0);  // a disk image shows nothing worth reading it for
  });
  const char* home = std::getenv("HOME");
  Fl_Window* window = chooser->newButton->window();
  if (auto* favourites = PartIn<Fl_Menu_Button>(window)) {
    for (int at = 0; at < favourites->size(); ++at) {
      const char* label = favourites->text(at);
      if (label == nullptr || label != no_home) continue;
      if (home != nullptr) {
        favourites->replace(at, home);
      } else {
        favourites->remove(at);
      }
      break;
    }
  }
  return chooser;
}

}  // namespace

int ChooseDriveWindow(const DriveChooserCall& call) {
  XErrorsNoted errors(fl_display);
  // A folder may be picked, as in the directory chooser, and the files are listed as well, so
  // that an image may be picked too.
  const std::unique_ptr<Fl_File_Chooser> made = MadeWithoutPreferences(call);
  Fl_File_Chooser& chooser = *made;
  Fl_Window* window = chooser.newButton->window();
  if (auto* list = PartIn<Fl_File_Browser>(window)) {
    list->filetype(Fl_File_Browser::FILES);
    chooser.rescan();
  }
  chooser.ok_label(USE_LABEL);
  chooser.newButton->hide();  // nothing is made here
  Fl_Pixmap pixmap(call.icon);
  Fl_RGB_Image icon(&pixmap, FL_GRAY);
  window->icon(&icon);
  window->xclass("tolverin");
  chooser.show();
  while (chooser.shown() && !DisplayLost()) Fl::wait();
  if (DisplayLost()) return DRIVE_NOT_CHOSEN;
  const char* picked = chooser.value();
  if (picked == nullptr || *picked == '\0') return DRIVE_NOT_CHOSEN;
  if (std::strlen(picked) >= call.chosen_room) return DRIVE_PATH_TOO_LONG;
  std::strcpy(call.chosen, picked);
  return DRIVE_CHOSEN;
}
