// The debug protocol's wire format: the agent's setting, the packets read from a byte stream
// with a size limit, and the big-endian writer that builds replies and events.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What MIVO_JDWP asks for: "address=[HOST:]PORT[,suspend=y|n][,transport=dt_socket][,server=y]".
struct JdwpSetting {
    std::string host = "127.0.0.1";  // loopback unless the setting names a host
    uint16_t port = 0;
    bool suspend = true;
};

// The setting read from `text`, or nullopt with the reason in `problem`.
std::optional<JdwpSetting> parseJdwpSetting(const std::string &text, std::string &problem);

// The largest packet the agent accepts; a debugger's commands are far smaller.
constexpr uint32_t kJdwpMaxPacket = 64 * 1024;
constexpr uint32_t kJdwpHeaderSize = 11;
constexpr uint8_t kJdwpReplyFlag = 0x80;

struct JdwpPacket {
    uint32_t id = 0;
    uint8_t flags = 0;
    uint8_t commandSet = 0;  // a command's (replies carry an error code instead)
    uint8_t command = 0;
    uint16_t errorCode = 0;
    std::vector<uint8_t> data;
};

// Cuts packets out of the bytes received so far. A length below the header's size or above the
// limit makes the stream bad for good: the session ends.
class JdwpPacketReader {
  public:
    enum class Result { Packet, NeedMore, Bad };
    void feed(const uint8_t *bytes, size_t length);
    Result next(JdwpPacket &packet, std::string &problem);

  private:
    std::vector<uint8_t> pending_;
    bool bad_ = false;
};

// Reads a packet's data, big-endian; any read past its end sets `ok` false and gives zeros.
class JdwpInput {
  public:
    explicit JdwpInput(const std::vector<uint8_t> &data) : data_(data) {}
    uint8_t u8();
    uint16_t u16();
    uint32_t u32();
    uint64_t u64();
    std::string utf();
    bool ok = true;
    bool atEnd() const { return pos_ == data_.size(); }

  private:
    bool take(size_t n);
    const std::vector<uint8_t> &data_;
    size_t pos_ = 0;
};

// Builds a packet's data, big-endian.
class JdwpOutput {
  public:
    void u8(uint8_t v) { bytes.push_back(v); }
    void u16(uint16_t v);
    void u32(uint32_t v);
    void u64(uint64_t v);
    void utf(const std::string &text);
    std::vector<uint8_t> bytes;
};

// Whole packets ready for the socket.
std::vector<uint8_t> jdwpReplyPacket(uint32_t id, uint16_t errorCode,
                                     const std::vector<uint8_t> &data);
std::vector<uint8_t> jdwpCommandPacket(uint32_t id, uint8_t commandSet, uint8_t command,
                                       const std::vector<uint8_t> &data);
