#ifndef KORVEL_DISPLAY_DATA_JSON_DOCUMENT_H
#define KORVEL_DISPLAY_DATA_JSON_DOCUMENT_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// --json: what --metrics reads, as one JSON document (RFC 8259, UTF-8, on one line) for programs.
// Its shape is the JSON Schema the package ships (korvel.schema.json); "schema" is raised only
// when a member changes meaning. Unknown is null, never 0, "" or []; counts are numbers; moments
// are RFC 3339 in UTC. Strings say every byte (JsonText.h). No key string is ever written: an
// exported key is named by its file and its number, as in the metrics.
//
// The exported key files are read as --metrics reads them (each once, regular files only), in
// passes that keep memory flat, their keys written as they are read. A file that could not be
// read is said on standard error as the listing says it. The document ends with the judgement
// --check says (Judgement.h): the state, the bounds and the findings; each exported key carries
// its days left.
//
// `arguments` are those after --json: --warning=DAYS and --critical=DAYS as --check takes them,
// "--", then the exported key files. `now` is the seconds since the epoch. Returns 0; the
// document goes through the stream's buffer, flushed at the end. Arguments it cannot take are
// said on standard error with the usage, and return 2 with nothing on standard output.
short printjson(const std::vector<std::string>& arguments, std::int64_t now,
                std::FILE* out = stdout);

// The schema number the document carries. Schema 2 added the judgement and each exported key's
// days left; no member of schema 1 changed meaning.
inline constexpr int kJsonSchemaNumber = 2;

#endif  // KORVEL_DISPLAY_DATA_JSON_DOCUMENT_H
