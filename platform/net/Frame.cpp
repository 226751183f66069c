/*
 * Frames messages on a stream socket as a four-byte length, read as little-endian, followed by
 * that many payload bytes. TFrameDecoder gathers bytes the caller feeds in and hands out complete
 * payloads one at a time, rejecting an announced length above its limit as soon as the header has
 * arrived. WriteFrame and ReadFrame do the same over a descriptor, waiting with poll under one
 * deadline per whole write or read.
 */
#include "platform/net/Frame.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/net/WireFormat.h"

namespace {

// Assembled byte by byte, so the result does not depend on host byte order or alignment.
uint32_t ReadLength(const char* p) {
  const auto* b = reinterpret_cast<const uint8_t*>(p);
  return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
         (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

using TClock = std::chrono::steady_clock;

// Milliseconds left until deadline, or -1 for no deadline.
int Remaining(TClock::time_point deadline, bool forever) {
  if (forever) return -1;
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now()).count();
  // A passed deadline gives 0, so poll checks once and a descriptor that is not ready then times
  // out.
  return left > 0 ? static_cast<int>(left) : 0;
}

void WaitFor(int fd, short events, TClock::time_point deadline, bool forever) {
  for (;;) {
    pollfd p{fd, events, 0};
    // Only an interrupted poll is retried; a timeout or any other error throws.
    int rc = ::poll(&p, 1, Remaining(deadline, forever));
    if (rc > 0) return;
    if (rc == 0) throw EWireError("Connection timed out");
    if (errno != EINTR) throw EWireError(std::string("Connection failed: ") + std::strerror(errno));
  }
}

// Loops because recv may return fewer bytes than asked; every pass shares the one deadline, so a
// slow trickle still times out.
void ReadExactly(int fd, char* out, size_t count, TClock::time_point deadline, bool forever) {
  while (count > 0) {
    WaitFor(fd, POLLIN, deadline, forever);
    ssize_t n = ::recv(fd, out, count, 0);
    if (n == 0) throw EWireError("Connection closed by peer");
    if (n < 0) {
      // A spurious readiness is retried under the same deadline.
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      throw EWireError(std::string("Connection failed: ") + std::strerror(errno));
    }
    out += n;
    count -= static_cast<size_t>(n);
  }
}

}  // namespace

void TFrameDecoder::CheckHeader() const {
  // Only the frame at FStart is checked, so a too-large length fails during Feed, before its
  // payload is buffered.
  if (Pending() >= kFrameHeaderSize && ReadLength(FBuffer.data() + FStart) > FMaxFrame)
    throw EWireError("Frame larger than the allowed " + std::to_string(FMaxFrame) + " bytes");
}

void TFrameDecoder::Feed(std::string_view bytes) {
  // Drop consumed frames before growing, so the buffer holds at most one
  // partial frame plus what just arrived.
  if (FStart > 0 && FStart * 2 >= FBuffer.size()) {
    FBuffer.erase(0, FStart);
    FStart = 0;
  }
  FBuffer.append(bytes);
  CheckHeader();
}

bool TFrameDecoder::HasFrame() const {
  // Unlike Next, an oversized length yields false here instead of an exception.
  return Pending() >= kFrameHeaderSize && Pending() - kFrameHeaderSize >= ReadLength(FBuffer.data() + FStart) &&
         ReadLength(FBuffer.data() + FStart) <= FMaxFrame;
}

void TFrameDecoder::SetMaxFrame(uint32_t maxFrame) {
  FMaxFrame = maxFrame;
  CheckHeader();
}

std::optional<std::string> TFrameDecoder::Next() {
  if (Pending() < kFrameHeaderSize) return std::nullopt;
  CheckHeader();
  uint32_t size = ReadLength(FBuffer.data() + FStart);
  // Nothing is consumed on a partial frame, so a later call after more Feed picks it up again.
  if (Pending() - kFrameHeaderSize < size) return std::nullopt;
  std::string payload = FBuffer.substr(FStart + kFrameHeaderSize, size);
  FStart += kFrameHeaderSize + size;
  if (FStart == FBuffer.size()) {
    FBuffer.clear();
    FStart = 0;
  }
  return payload;
}

std::string EncodeFrame(std::string_view payload) {
  // The length must fit the 32-bit header.
  if (payload.size() > UINT32_MAX) throw EWireError("Frame too large to send");
  TWireWriter writer;
  writer.U32(static_cast<uint32_t>(payload.size()));
  std::string frame = writer.Take();
  frame.append(payload);
  return frame;
}

void WriteAll(int fd, std::string_view data, int timeoutMs) {
  bool forever = timeoutMs < 0;
  // A negative timeout waits without limit; otherwise the deadline covers the whole write.
  auto deadline = TClock::now() + std::chrono::milliseconds(forever ? 0 : timeoutMs);
  while (!data.empty()) {
    WaitFor(fd, POLLOUT, deadline, forever);
    // MSG_NOSIGNAL makes a closed peer show up as an error rather than SIGPIPE.
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      throw EWireError(std::string("Connection failed: ") + std::strerror(errno));
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
}

void WriteFrame(int fd, std::string_view payload, int timeoutMs) {
  WriteAll(fd, EncodeFrame(payload), timeoutMs);
}

std::string ReadFrame(int fd, uint32_t maxFrame, int timeoutMs) {
  bool forever = timeoutMs < 0;
  auto deadline = TClock::now() + std::chrono::milliseconds(forever ? 0 : timeoutMs);
  char header[kFrameHeaderSize];
  ReadExactly(fd, header, sizeof header, deadline, forever);
  uint32_t size = ReadLength(header);
  // The length is checked before the payload buffer is allocated, so an oversized header costs no
  // memory.
  if (size > maxFrame) throw EWireError("Frame larger than the allowed " + std::to_string(maxFrame) + " bytes");
  std::string payload(size, '\0');
  ReadExactly(fd, payload.data(), size, deadline, forever);
  return payload;
}
