/*
 * Includes the XPM arrays privately and exports only pointers to them.
 */
#include "resources/icons.h"

namespace {
#include "resources/icon_1.xpm"
#include "resources/icon_2.xpm"
}  // namespace

const char* const* const ICON_1 = icon_1_xpm;
const char* const* const ICON_2 = icon_2_xpm;
