#pragma once
// The shape check of the driver's messages. The reader thread runs it on every message before any
// field is used: the envelope (id, guid, method, params, error, result), the objects a message
// creates, the events the client reads and the result fields of the replies it takes apart. A field
// the client reads must have the type the client reads it as; fields it does not read may be
// anything. A message that fails ends the connection like one that is not JSON at all.
//
// A new read of a driver field belongs in the tables of frame_check.cpp.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <string>

namespace vorlenta::playwright {

using Json = nlohmann::ordered_json;

// The method of the pending call that a reply with this id answers; empty when no call waits.
using PendingMethodLookup = std::function<std::string(std::uint64_t id)>;

// Empty when the message may be used; otherwise what is wrong with it ("field \"error\" of the reply
// to launch is text, not an object"), for the error that ends the connection.
std::string frame_problem(const Json& message, const PendingMethodLookup& pending_method);

}  // namespace vorlenta::playwright
