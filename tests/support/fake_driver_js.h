#pragma once
// The framing of the Playwright driver protocol for fake drivers written in JavaScript: messages are
// a 4-byte little-endian length and UTF-8 JSON. A script starts with this prelude, answers through
// `send(message)` and takes each incoming message through `onMessage(handler)`.

namespace vorlenta::testing {

inline constexpr const char* FAKE_DRIVER_PRELUDE = R"JS(
function send(message) {
  const body = Buffer.from(JSON.stringify(message));
  const head = Buffer.alloc(4);
  head.writeUInt32LE(body.length);
  process.stdout.write(Buffer.concat([head, body]));
}
function onMessage(handler) {
  let buffer = Buffer.alloc(0);
  process.stdin.on('data', (data) => {
    buffer = Buffer.concat([buffer, data]);
    while (buffer.length >= 4 && buffer.length >= 4 + buffer.readUInt32LE(0)) {
      const length = buffer.readUInt32LE(0);
      const message = JSON.parse(buffer.subarray(4, 4 + length).toString());
      buffer = buffer.subarray(4 + length);
      handler(message);
    }
  });
  process.stdin.on('end', () => process.exit(0));
}
)JS";

}  // namespace vorlenta::testing
