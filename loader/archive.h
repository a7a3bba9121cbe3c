// Tesk archives (plain and database form) mapped whole into memory, the class path of loose
// class files, and the whole-file reader they share.
#pragma once

#include <cstdint>
#include <string>

#include "state/types.h"

struct MemFile {
    int isDatabase;
    int size;
    uint8_t *bytes;
};

constexpr int kMaxMemFiles = 16;
extern MemFile memFiles[kMaxMemFiles];
extern int numMemFiles;

// Reads a whole file into a new block the caller frees with free(). A '\\' in the path is taken
// as '/', in place. With `terminator` a zero byte is appended (not counted in the file, but in
// *sizeOut). Null on failure.
uint8_t *readFileIntoMemory(char *path, int terminator, int *sizeOut);
uint8_t *memMapFile(const char *path);
// Enters a whole archive already in memory (a malloc'd block, which the table then owns) as
// memMapFile does after reading it; frees the block and returns null when it is no archive or
// the table is full.
uint8_t *mapArchiveBlock(uint8_t *bytes, int size);
// The path archive `index` of memFiles was mapped from.
const char *memFileName(int index);
// Where classes are looked for, in search order, for messages: the mapped archives, then the
// folders of the class path (the current folder and CLASSPATH's entries).
std::string describeClassSearch();
// Content of the entry `name` in the first mapped archive holding it; never outside the block.
const uint8_t *loadFromMem(const char *name, uint32_t nameLength, int *sizeOut);
const uint8_t *nativeLoadClass(UtfString className, int *sizeOut);
// Releases every mapped archive and every loose class file block and forgets the class path; for
// the end of a run, after VmFree, when no class record points into them any more.
void releaseMemFiles();
// Test support: forgets the class path so that the next lookup reads CLASSPATH again.
void resetClassPath();
