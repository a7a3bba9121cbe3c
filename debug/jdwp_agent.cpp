// The debug agent's socket: the listening address, the handshake, and feeding the session the
// packets read. A broken or hostile stream ends the session with one line on standard error;
// the application goes on undebugged.
#include "debug/jdwp_agent.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "debug/jdwp_session.h"
#include "engine/frames.h"
#include "engine/interpreter.h"
#include "loader/classes.h"
#include "memory/heap.h"
#include "state/vm_state.h"

namespace {

constexpr char kHandshake[] = "JDWP-Handshake";
constexpr size_t kHandshakeSize = 14;
constexpr int kHandshakeMillis = 10000;

struct Agent {
    JdwpSetting setting;
    int listener = -1;
    int connection = -1;
    bool log = false;
    bool faultTold = false;
    uint64_t served = 0;  // commands handled so far
    std::unique_ptr<JdwpSession> session;
    JdwpPacketReader reader;
};

Agent *agent = nullptr;

void closeConnection() {
    // The application goes on undebugged: no instruction keeps a breakpoint.
    if (agent->session) agent->session->removeBreakpoints();
    if (agent->connection >= 0) close(agent->connection);
    agent->connection = -1;
    agent->session.reset();
    agent->reader = JdwpPacketReader();
}

void endSession(const std::string &why) {
    std::fprintf(stderr, "mivo: the debugger's session ended: %s; the application goes on\n",
                 why.c_str());
    closeConnection();
}

bool sendAll(const std::vector<uint8_t> &bytes) {
    size_t sent = 0;
    while (agent->connection >= 0 && sent < bytes.size()) {
        const ssize_t n =
            send(agent->connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return agent->connection >= 0;
}

// Reads the next packets that have arrived; with `wait`, blocks until at least some bytes
// come. False when the session ended.
bool receive(bool wait) {
    uint8_t buffer[4096];
    for (;;) {
        const ssize_t n = recv(agent->connection, buffer, sizeof buffer, wait ? 0 : MSG_DONTWAIT);
        if (n > 0) {
            agent->reader.feed(buffer, static_cast<size_t>(n));
            return true;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && !wait) return true;
        if (n == 0) {
            closeConnection();  // the debugger went away: nothing to report
        } else {
            endSession(std::strerror(errno));
        }
        return false;
    }
}

// Handles every whole packet received. False when the session ended.
bool serveReceived() {
    JdwpPacket packet;
    std::string problem;
    for (;;) {
        const JdwpPacketReader::Result result = agent->reader.next(packet, problem);
        if (result == JdwpPacketReader::Result::NeedMore) return true;
        if (result == JdwpPacketReader::Result::Bad) {
            endSession(problem);
            return false;
        }
        if (agent->log) {
            std::fprintf(stderr, "mivo: debugger: command %u/%u, %zu bytes\n", packet.commandSet,
                         packet.command, packet.data.size());
        }
        agent->session->handle(packet);
        agent->served++;
        if (agent->connection < 0) return false;
        if (agent->session->exitRequested) {
            const int code = agent->session->exitCode;
            closeConnection();
            std::exit(code);
        }
        if (agent->session->disposed) {
            closeConnection();
            return false;
        }
    }
}

// Serves commands until the debugger resumes the VM (or the session ends).
void serveWhileSuspended() {
    while (agent->connection >= 0 && agent->session->suspended) {
        if (!receive(true) || !serveReceived()) return;
    }
}

bool readHandshake(int connection) {
    char greeting[kHandshakeSize];
    size_t got = 0;
    while (got < kHandshakeSize) {
        pollfd waiting{connection, POLLIN, 0};
        if (poll(&waiting, 1, kHandshakeMillis) <= 0) return false;
        const ssize_t n = recv(connection, greeting + got, kHandshakeSize - got, 0);
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return std::memcmp(greeting, kHandshake, kHandshakeSize) == 0;
}

// Takes a debugger from the listening socket (waiting for one when `wait`), greets it and sends
// VM_START. False when none came or the greeting failed.
bool accept(bool wait) {
    if (agent->listener < 0) return false;
    if (!wait) {
        pollfd waiting{agent->listener, POLLIN, 0};
        if (poll(&waiting, 1, 0) <= 0) return false;
    }
    const int connection = accept4(agent->listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) {
        if (errno != EINTR && errno != ECONNABORTED && errno != EAGAIN) {
            std::fprintf(stderr, "mivo: no more debuggers can attach: %s\n", std::strerror(errno));
            close(agent->listener);
            agent->listener = -1;
        }
        return false;
    }
    if (!readHandshake(connection) || send(connection, kHandshake, kHandshakeSize, MSG_NOSIGNAL) !=
                                          static_cast<ssize_t>(kHandshakeSize)) {
        std::fprintf(stderr, "mivo: a debugger connected without the JDWP handshake\n");
        close(connection);
        return false;
    }
    agent->connection = connection;
    agent->session = std::make_unique<JdwpSession>([](const std::vector<uint8_t> &bytes) {
        if (!sendAll(bytes) && agent->connection >= 0) endSession("the debugger stopped reading");
    });
    agent->session->suspended = wait;
    agent->session->sendVmStart(wait);
    return agent->connection >= 0;
}

void classPrepared(VmClass *cls) {
    if (!agent->session) return;
    agent->session->stepCoverClass(cls);
    if (agent->session->classPrepared(cls)) serveWhileSuspended();
}

// The first tier met a breakpoint byte: the debugger hears of it (and may keep the VM there),
// and the instruction's own opcode runs.
uint8_t breakpointMet(VmClass *cls, VmClassMethod *method, uint32_t offset) {
    if (!agent->session) return kBreakpointOpcode;
    const uint8_t opcode = agent->session->originalOpcode(codeStart(method->body.code) + offset);
    if (opcode == kBreakpointOpcode) return opcode;
    if (agent->session->breakpointHit(cls, method, offset)) serveWhileSuspended();
    return opcode;
}

void markKeptObjects() {
    if (agent->session) agent->session->markKeptObjects();
}

void objectFreed(ObjectRef ref) {
    if (agent->session) agent->session->objectFreed(ref);
}

// A VM error is about to end the application: the debugger sees it as an uncaught exception
// at the failing line, once (the invocations it ends further out are told too).
void faultMet(uint32_t offset) {
    if (!agent->session || agent->faultTold) return;
    VmFrame frame;
    if (!readVmFrame(vmStackPtr, frame) || frame.native) return;
    agent->faultTold = true;
    if (agent->session->vmFault(frame.cls, frame.method, offset, vmStatus.errorCode)) {
        serveWhileSuspended();
    }
}

}  // namespace

bool jdwpEnabled() {
    return agent != nullptr;
}

bool jdwpListen() {
    const char *text = std::getenv("MIVO_JDWP");
    if (!text) return true;
    std::string problem;
    const std::optional<JdwpSetting> setting = parseJdwpSetting(text, problem);
    if (!setting) {
        std::fprintf(stderr, "mivo: MIVO_JDWP='%s' is not read: %s\n", text, problem.c_str());
        return false;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo *found = nullptr;
    const std::string port = std::to_string(setting->port);
    const int lookup = getaddrinfo(setting->host.c_str(), port.c_str(), &hints, &found);
    if (lookup != 0) {
        std::fprintf(stderr, "mivo: the debugger's host '%s' is unknown: %s\n",
                     setting->host.c_str(), gai_strerror(lookup));
        return false;
    }
    int listener = -1;
    int error = 0;
    for (addrinfo *a = found; a && listener < 0; a = a->ai_next) {
        listener = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (listener < 0) continue;
        const int yes = 1;
        setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (bind(listener, a->ai_addr, a->ai_addrlen) != 0 || listen(listener, 1) != 0) {
            error = errno;
            close(listener);
            listener = -1;
        }
    }
    freeaddrinfo(found);
    if (listener < 0) {
        std::fprintf(stderr, "mivo: cannot listen for a debugger on %s:%u: %s\n",
                     setting->host.c_str(), setting->port, std::strerror(error));
        return false;
    }
    agent = new Agent;
    agent->setting = *setting;
    agent->listener = listener;
    setClassPreparedHook(classPrepared);
    setBreakpointHook(breakpointMet);
    setFaultHook(faultMet);
    setCollectorObservers(markKeptObjects, objectFreed);
    const char *log = std::getenv("MIVO_JDWP_LOG");
    agent->log = log && *log && std::strcmp(log, "0") != 0;
    std::fprintf(stderr, "mivo: listening for a debugger on %s:%u%s\n", setting->host.c_str(),
                 setting->port, setting->suspend ? "; the application waits for it" : "");
    return true;
}

void jdwpAttach() {
    if (!agent) return;
    // The class the application's start loads first, loaded now so that the debugger's first
    // list of classes is not empty (JDI does not expect a VM without classes).
    getClass(createUtfString("java/lang/String"));
    if (agent->setting.suspend) {
        // Something that connects without the greeting is no debugger: wait on for one.
        while (!accept(true) && agent->listener >= 0) {
        }
        serveWhileSuspended();
    } else {
        jdwpPoll(false);
    }
}

void jdwpPoll(bool inInterpreter) {
    if (!agent) return;
    if (agent->connection < 0) {
        // Later debuggers attach to a running VM.
        if (!accept(false)) return;
    }
    const uint64_t servedBefore = agent->served;
    if (!receive(false) || !serveReceived()) return;
    if (inInterpreter && agent->session->suspended) {
        agent->session->suspendedInInterpreter(pollOffset());
    }
    serveWhileSuspended();
    // A method the debugger sent back to the first tier while it runs translated leaves the
    // second tier at a backward branch's poll: the next one polls at once.
    if (inInterpreter && agent->served != servedBefore) pollSoon();
}

void jdwpEnd() {
    if (!agent) return;
    if (agent->connection >= 0) {
        // The run is over and the class files are released: nothing is written back.
        agent->session->forgetBreakpoints();
        agent->session->sendVmDeath();
        closeConnection();
    }
    if (agent->listener >= 0) close(agent->listener);
    setClassPreparedHook(nullptr);
    setBreakpointHook(nullptr);
    setFaultHook(nullptr);
    setCollectorObservers(nullptr, nullptr);
    delete agent;
    agent = nullptr;
}
