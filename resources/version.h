// Version numbers of the program, shared by the resource script and the code.
#pragma once

#define HX_VERSION_MAJOR 1
#define HX_VERSION_MINOR 0
#define HX_VERSION_PATCH 0
#define HX_VERSION_BUILD 0

// Fixed file and product version of the version record.
#define HX_VERSION_NUMBERS HX_VERSION_MAJOR, HX_VERSION_MINOR, HX_VERSION_PATCH, HX_VERSION_BUILD
#define HX_PRODUCT_VERSION_TEXT "1.0.0.0"
// The record's FileVersion string has always read 2.0.0.0; it is kept as users know it.
#define HX_FILE_VERSION_TEXT "2.0.0.0"
