// A HID library that loads but does not start: it exports the hidapi functions that the programs
// resolve, its hid_init fails, and hid_error(NULL) gives a reason the tests know. Nothing past
// hid_init is ever meant to be called; if something is, it finds no device.
//
// Built in variants for the other ways a library can be unusable:
//   ZEMRO_SAYS_SUCCESS       hid_error(NULL) answers "Success", which is no reason at all;
//   ZEMRO_WITHOUT_OPEN_PATH  hid_open_path is missing, as in a hidapi too old for us;
//   ZEMRO_NEEDS_DEPENDENCY   it needs another library, which the tests keep out of its reach.
#include "unstartable_hidapi.h"

#include <hidapi/hidapi.h>

#ifdef ZEMRO_NEEDS_DEPENDENCY
int zemro_test_dependency();
#endif

extern "C" {

int HID_API_EXPORT_CALL hid_init(void) {
#ifdef ZEMRO_NEEDS_DEPENDENCY
    return zemro_test_dependency();
#else
    return -1;
#endif
}
int HID_API_EXPORT_CALL hid_exit(void) { return 0; }
hid_device_info* HID_API_EXPORT_CALL hid_enumerate(unsigned short, unsigned short) {
    return nullptr;
}
void HID_API_EXPORT_CALL hid_free_enumeration(hid_device_info*) {}
hid_device* HID_API_EXPORT_CALL hid_open(unsigned short, unsigned short, const wchar_t*) {
    return nullptr;
}
#ifndef ZEMRO_WITHOUT_OPEN_PATH
hid_device* HID_API_EXPORT_CALL hid_open_path(const char*) { return nullptr; }
#endif
int HID_API_EXPORT_CALL hid_write(hid_device*, const unsigned char*, size_t) { return -1; }
int HID_API_EXPORT_CALL hid_read_timeout(hid_device*, unsigned char*, size_t, int) { return -1; }
void HID_API_EXPORT_CALL hid_close(hid_device*) {}
const wchar_t* HID_API_EXPORT_CALL hid_error(hid_device*) {
#ifdef ZEMRO_SAYS_SUCCESS
    return L"Success";
#else
    return zemro::test::UNSTARTABLE_REASON_WIDE;
#endif
}
}
