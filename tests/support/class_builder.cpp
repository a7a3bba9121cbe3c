// Test support: a minimal class-file writer, and archives of hand-made classes.
#include "class_builder.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/opcodes.h"

namespace {

// Appends only the low 8 bits of v, so u16 and u32 built on it write big-endian: u16(s, 0x1234)
// appends 0x12 then 0x34, and bits above 16 are dropped.
void u8(std::string &s, int v) {
    s.push_back(static_cast<char>(v & 0xFF));
}
void u16(std::string &s, int v) {
    u8(s, v >> 8);
    u8(s, v);
}
void u32(std::string &s, uint32_t v) {
    u16(s, static_cast<int>(v >> 16));
    u16(s, static_cast<int>(v & 0xFFFF));
}

}  // namespace

void appendU16(std::vector<uint8_t> &code, int v) {
    code.push_back(hi(v));
    code.push_back(lo(v));
}

// The cast to unsigned keeps the two's complement bits, so -1 is appended as FF FF FF FF.
void appendU32(std::vector<uint8_t> &code, int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    appendU16(code, static_cast<int>(u >> 16));
    appendU16(code, static_cast<int>(u & 0xFFFF));
}

// The class's own name is interned first, so its Utf8 entry takes index 1 and its Class entry
// index 2; an empty super leaves superIndex_ at 0, which the class file reads as no superclass.
ClassBuilder::ClassBuilder(std::string name, std::string super, uint16_t access)
    : name_(std::move(name)), access_(access) {
    thisIndex_ = classRef(name_);
    superIndex_ = super.empty() ? 0 : classRef(super);
}

// Returns the 1-based pool index, reusing an identical entry if one exists. With slots 2 an empty
// filler follows, so the next entry skips an index: a long placed at 3 leaves 4 unused and the
// next entry lands at 5. Fillers never match because empty entries are excluded from the search.
uint16_t ClassBuilder::add(std::string entry, int slots) {
    for (size_t i = 0; i < pool_.size(); i++) {
        if (pool_[i] == entry && !entry.empty()) return static_cast<uint16_t>(i + 1);
    }
    pool_.push_back(std::move(entry));
    uint16_t index = static_cast<uint16_t>(pool_.size());
    if (slots == 2) pool_.push_back("");
    return index;
}

// Tag 1, a two-byte length, then the bytes of text as given, with no conversion of the characters.
uint16_t ClassBuilder::utf8(const std::string &text) {
    std::string e;
    u8(e, 1);
    u16(e, static_cast<int>(text.size()));
    e += text;
    return add(e);
}

// The name's Utf8 entry is added before the Class entry (tag 7) that refers to it, so it always
// has the lower index.
uint16_t ClassBuilder::classRef(const std::string &name) {
    std::string e;
    u8(e, 7);
    u16(e, utf8(name));
    return add(e);
}

uint16_t ClassBuilder::string(const std::string &text) {
    std::string e;
    u8(e, 8);
    u16(e, utf8(text));
    return add(e);
}

uint16_t ClassBuilder::integer(int32_t value) {
    std::string e;
    u8(e, 3);
    u32(e, static_cast<uint32_t>(value));
    return add(e);
}

// bit_cast keeps the IEEE bits, so 1.0f is written as 3F 80 00 00.
uint16_t ClassBuilder::floating(float value) {
    std::string e;
    u8(e, 4);
    u32(e, std::bit_cast<uint32_t>(value));
    return add(e);
}

// Tag 5 with the high word first; it takes two pool slots.
uint16_t ClassBuilder::longConstant(int64_t value) {
    std::string e;
    u8(e, 5);
    u32(e, static_cast<uint32_t>(static_cast<uint64_t>(value) >> 32));
    u32(e, static_cast<uint32_t>(value));
    return add(e, 2);
}

uint16_t ClassBuilder::nameAndType(const std::string &name, const std::string &descriptor) {
    std::string e;
    u8(e, 12);
    u16(e, utf8(name));
    u16(e, utf8(descriptor));
    return add(e);
}

// The nested Class and NameAndType entries are interned before this one; methodRef,
// interfaceMethodRef and fieldRef differ only in their tags (10, 11, 9).
uint16_t ClassBuilder::methodRef(const std::string &cls, const std::string &name,
                                 const std::string &desc) {
    std::string e;
    u8(e, 10);
    u16(e, classRef(cls));
    u16(e, nameAndType(name, desc));
    return add(e);
}

uint16_t ClassBuilder::interfaceMethodRef(const std::string &cls, const std::string &name,
                                          const std::string &desc) {
    std::string e;
    u8(e, 11);
    u16(e, classRef(cls));
    u16(e, nameAndType(name, desc));
    return add(e);
}

uint16_t ClassBuilder::fieldRef(const std::string &cls, const std::string &name,
                                const std::string &desc) {
    std::string e;
    u8(e, 9);
    u16(e, classRef(cls));
    u16(e, nameAndType(name, desc));
    return add(e);
}

void ClassBuilder::addInterface(const std::string &name) {
    interfaces_.push_back(classRef(name));
}

void ClassBuilder::addField(uint16_t access, const std::string &name, const std::string &descriptor,
                            uint16_t constantValue) {
    std::string f;
    u16(f, access);
    u16(f, utf8(name));
    u16(f, utf8(descriptor));
    // 0 can never be a real pool index, since indexes start at 1, so it serves to mean "no
    // attribute".
    if (constantValue) {
        u16(f, 1);
        u16(f, utf8("ConstantValue"));
        u32(f, 2);
        u16(f, constantValue);
    } else {
        u16(f, 0);
    }
    fields_.push_back(f);
}

void ClassBuilder::addMethod(uint16_t access, const std::string &name,
                             const std::string &descriptor, uint16_t maxStack, uint16_t maxLocals,
                             const std::vector<uint8_t> &code) {
    std::string m;
    u16(m, access);
    u16(m, utf8(name));
    u16(m, utf8(descriptor));
    u16(m, 1);
    u16(m, utf8("Code"));
    // The attribute length covers max_stack, max_locals, code_length, the exception table count
    // and the attribute count (2+2+4+2+2 = 12) plus the code; one byte of code gives 13.
    u32(m, static_cast<uint32_t>(12 + code.size()));
    u16(m, maxStack);
    u16(m, maxLocals);
    u32(m, static_cast<uint32_t>(code.size()));
    m.append(reinterpret_cast<const char *>(code.data()), code.size());
    u16(m, 0);  // exception table
    u16(m, 0);  // attributes
    methods_.push_back(m);
}

void ClassBuilder::addMethodWithoutCode(uint16_t access, const std::string &name,
                                        const std::string &descriptor) {
    std::string m;
    u16(m, access);
    u16(m, utf8(name));
    u16(m, utf8(descriptor));
    u16(m, 0);
    methods_.push_back(m);
}

std::string ClassBuilder::bytes() const {
    std::string s;
    u32(s, 0xCAFEBABE);
    u16(s, 3);
    u16(s, 45);
    // The count is the number of pool slots plus one, and each long filler has a slot of its own
    // in pool_, so the count stays right while the fillers add no bytes.
    u16(s, static_cast<int>(pool_.size() + 1));
    for (const std::string &e : pool_) s += e;
    u16(s, access_);
    u16(s, thisIndex_);
    u16(s, superIndex_);
    u16(s, static_cast<int>(interfaces_.size()));
    for (uint16_t i : interfaces_) u16(s, i);
    u16(s, static_cast<int>(fields_.size()));
    for (const std::string &f : fields_) s += f;
    u16(s, static_cast<int>(methods_.size()));
    for (const std::string &m : methods_) s += m;
    u16(s, 0);
    return s;
}

HandMadeProgram::HandMadeProgram() {
    ClassBuilder root("Root", "");
    // Root has no superclass and only an <init> that returns, so the archive needs no class
    // library.
    root.addMethod(0x0001, "<init>", "()V", 1, 1, {OP_return});
    add(root);
}

void HandMadeProgram::add(const ClassBuilder &c) {
    // The bytes are taken now, so later changes to the builder are not seen.
    classes_.emplace_back(c.name() + ".class", c.bytes());
}

// Sorts by name (then by bytes), because plainArchiveBytes writes entries in the order given; each
// call rewrites the same file.
std::string HandMadeProgram::archive() {
    std::sort(classes_.begin(), classes_.end());
    std::string path = dir_.file("test.tsk");
    writeFile(path, plainArchiveBytes(classes_));
    return path;
}
