#include "project_version.h"

namespace zemro {

// Set for this file alone, so that a new version rebuilds one file.
const std::string_view PROJECT_VERSION = ZEMRO_PROJECT_VERSION;

}  // namespace zemro
