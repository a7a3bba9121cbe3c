// The input of the class-file targets: one byte giving the length of a class name, the name
// (slashes, no ".class"), then the bytes of the class file, offered to the loader as the only
// entry of an in-memory archive beside the class library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Maps the class library, initialises a VM and adds the archive holding the input's class.
// Returns the class name to ask for, or an empty string when the input is too short or the VM
// does not start. stopVm (fuzz_support.h) frees everything, the archive included.
std::string startVmWithClass(const uint8_t *data, size_t size);
