// Length-prefixed frames: a four-byte little-endian payload length followed by
// the payload. The length never exceeds the limit the receiver set; a larger
// announced length is refused before anything is allocated.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

constexpr size_t kFrameHeaderSize = 4;
constexpr uint32_t kDefaultMaxFrame = 64u << 20;

// Collects bytes as they arrive and cuts them into frames.
class TFrameDecoder {
 public:
  explicit TFrameDecoder(uint32_t maxFrame = kDefaultMaxFrame) : FMaxFrame(maxFrame) {}

  // Appends received bytes. Raises EWireError once the next frame announces a
  // length above the limit; the decoder is then unusable.
  void Feed(std::string_view bytes);
  // The next complete frame's payload, if one has arrived.
  std::optional<std::string> Next();
  // Bytes received and not yet taken by Next.
  size_t Pending() const { return FBuffer.size() - FStart; }
  // Whether Next would answer a frame.
  bool HasFrame() const;
  // A new limit for the frames still to come (a peer that has identified
  // itself may send more than one that has not). Raises EWireError when the
  // frame already announced passes it.
  void SetMaxFrame(uint32_t maxFrame);

 private:
  void CheckHeader() const;

  std::string FBuffer;
  size_t FStart = 0;
  uint32_t FMaxFrame;
};

// The header and payload of one frame.
std::string EncodeFrame(std::string_view payload);

// Blocking socket I/O with a deadline (milliseconds; negative waits forever).
// Each raises EWireError on a timeout, a closed peer or an oversized frame.
void WriteFrame(int fd, std::string_view payload, int timeoutMs);
std::string ReadFrame(int fd, uint32_t maxFrame, int timeoutMs);
// Writes every byte of data; used for frames and for raw test input.
void WriteAll(int fd, std::string_view data, int timeoutMs);
