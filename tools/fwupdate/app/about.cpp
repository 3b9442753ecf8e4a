#include "about.h"

#include <curl/curl.h>
#include <QtGlobal>

namespace zemro::app {

std::string library_versions() {
    const curl_version_info_data* curl = curl_version_info(CURLVERSION_NOW);
    std::string text = std::string("Qt ") + qVersion() + "\nlibcurl " + curl->version;
    if (curl->ssl_version) text += std::string(" (") + curl->ssl_version + ")";
    return text;
}

}  // namespace zemro::app
