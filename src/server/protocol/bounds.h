#pragma once

// How much the members of what clients send may hold. Past a bound a record is refused
// where it is read, before anything is made of it.

#include "server/protocol/codec.h"

namespace protocol::bounds {

// Request ids, session ids, hashes and keys: they come back in answers and are kept.
inline constexpr schema::Bound id = schema::bytes(256);
// A path, a folder, a program, an address (PATH_MAX).
inline constexpr schema::Bound path = schema::bytes(4096);
// A path's bytes in base64.
inline constexpr schema::Bound encoded_path = schema::bytes(5464);
// A name people give: a session's, a project's, a device's.
inline constexpr schema::Bound name = schema::bytes(1024);
// One of a few words, an agent's name, a key's name.
inline constexpr schema::Bound word = schema::bytes(64);
// Text typed into a session: its whole input room.
inline constexpr schema::Bound typed = schema::bytes(1u << 20);
// A drop's base64 data: the base64 length of 20 MiB, refused past it as "too-large".
inline constexpr schema::Bound drop_data = schema::bytes(27962028);
// A project icon's base64 data: the base64 length of the largest icon kept (512 KiB).
inline constexpr schema::Bound icon_data = schema::bytes(699052);
// The keys of one request, each a key's name.
inline constexpr schema::Bound keys = schema::items(4096, 64);
// The screens a keys request saw: a few, each up to the text of a 1000 by 500 screen.
inline constexpr schema::Bound screens = schema::items(8, 2u << 20);
// Words and interface entries naming the networks to listen on.
inline constexpr schema::Bound networks = schema::items(64, 64);
// A layout's projects, and each project's sessions and tasks.
inline constexpr schema::Bound projects = schema::items(1024);
inline constexpr schema::Bound sessions = schema::items(1024);
inline constexpr schema::Bound tasks = schema::items(1024);
// A created session's environment: variables, and each name or value up to the longest
// string a program may be given.
inline constexpr schema::Bound environment = schema::items(4096, 128u << 10);
// Paths whose lines are counted at once.
inline constexpr schema::Bound listed_paths = schema::items(100000, 4096);
// A git run's arguments, and its standard input (base64) up to a whole line.
inline constexpr schema::Bound arguments = schema::items(4096, 128u << 10);
inline constexpr schema::Bound git_input = schema::bytes(64u << 20);
// The devices of an account.
inline constexpr schema::Bound account_devices = schema::items(1024);

}  // namespace protocol::bounds
