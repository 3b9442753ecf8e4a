/*
 * Joins Qt's version, in a build that has it, and the HTTPS client's into one text.
 */
#include "about.h"

#include "fetch.h"

#ifdef ZEMRO_WITH_QT
#include <QtGlobal>
#endif

namespace zemro::app {

std::string library_versions() {
#ifdef ZEMRO_WITH_QT
    return std::string("Qt ") + qVersion() + "\n" + update::https_client_version();
#else
    return update::https_client_version();
#endif
}

}  // namespace zemro::app
