#pragma once

struct RoomAnalyzer;

// With the analysis log switched on, writes the room result of the last run as
// "kestreldune_roommap.txt" on the Desktop (CR LF lines, through a temporary
// file); otherwise does nothing. A file that cannot be written is skipped.
void dumpRoomMap (const RoomAnalyzer& analyzer);
