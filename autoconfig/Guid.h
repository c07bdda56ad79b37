// Guid: a new random GUID for the server's identity.
//
// NewGuidText: a version-4 GUID from OpenSSL's RAND_bytes, written as 32
// upper-case hexadecimal digits in the groups 8-4-4-4-12 joined by hyphens,
// without braces ("0F8FAD5B-D9CB-469F-A165-70867728950E"). Raises Exception
// when the random generator fails or OpenSSL cannot be loaded
// (crypto/LibCrypto.h). Thread-safe.
#pragma once

#include <string>

std::string NewGuidText();
