// Umbrella header of the recipient-ingest module: records, text and field rules, mapping, diff,
// project source and run.
#pragma once

#include "github_ingest/diff.hpp"
#include "github_ingest/fields.hpp"
#include "github_ingest/mapping.hpp"
#include "github_ingest/records.hpp"
#include "github_ingest/run.hpp"
#include "github_ingest/source.hpp"
#include "github_ingest/text.hpp"
