// Test support: writes class files byte by byte, for what Java source cannot express (wide
// forms, jsr, unsupported opcodes, exact frame sizes, hand-made hierarchies).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "archive_support.h"

class ClassBuilder {
  public:
    // `super` empty: a class without superclass (a root class).
    explicit ClassBuilder(std::string name, std::string super = "java/lang/Object",
                          uint16_t access = 0x0021);

    uint16_t utf8(const std::string &text);
    uint16_t classRef(const std::string &name);
    uint16_t string(const std::string &text);
    uint16_t integer(int32_t value);
    uint16_t floating(float value);
    uint16_t longConstant(int64_t value);  // takes two indexes
    uint16_t nameAndType(const std::string &name, const std::string &descriptor);
    uint16_t methodRef(const std::string &cls, const std::string &name, const std::string &desc);
    uint16_t interfaceMethodRef(const std::string &cls, const std::string &name,
                                const std::string &desc);
    uint16_t fieldRef(const std::string &cls, const std::string &name, const std::string &desc);

    void addInterface(const std::string &name);
    // constantValue 0: no ConstantValue attribute.
    void addField(uint16_t access, const std::string &name, const std::string &descriptor,
                  uint16_t constantValue = 0);
    void addMethod(uint16_t access, const std::string &name, const std::string &descriptor,
                   uint16_t maxStack, uint16_t maxLocals, const std::vector<uint8_t> &code);
    // A method without Code (abstract or native).
    void addMethodWithoutCode(uint16_t access, const std::string &name,
                              const std::string &descriptor);

    std::string bytes() const;
    const std::string &name() const { return name_; }

  private:
    uint16_t add(std::string entry, int slots = 1);
    std::string name_;
    uint16_t access_;
    uint16_t thisIndex_;
    uint16_t superIndex_;
    std::vector<std::string> pool_;  // encoded entries; empty string for the slot after a long
    std::vector<uint16_t> interfaces_;
    std::vector<std::string> fields_;
    std::vector<std::string> methods_;
};

// Method code, and code made of parts in order.
using Code = std::vector<uint8_t>;
inline Code cat(std::initializer_list<Code> parts) {
    Code out;
    for (const Code &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Big-endian operand helpers for code vectors.
inline uint8_t hi(int v) {
    return static_cast<uint8_t>((v >> 8) & 0xFF);
}
inline uint8_t lo(int v) {
    return static_cast<uint8_t>(v & 0xFF);
}
void appendU16(std::vector<uint8_t> &code, int v);
void appendU32(std::vector<uint8_t> &code, int32_t v);

// A set of hand-made classes packed into one archive, with a root class "Root" of their own so
// that no class library is needed.
class HandMadeProgram {
  public:
    HandMadeProgram();
    void add(const ClassBuilder &c);
    // Writes the archive (again, when classes were added since) and returns its path.
    std::string archive();

  private:
    TempDir dir_;
    ArchiveEntries classes_;
};
