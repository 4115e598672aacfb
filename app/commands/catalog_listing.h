// The two listings of `orbitplot catalog`; each returns the exit code of
// RunCatalog.
#pragma once

#include "app/commands/catalog_cmd.h"

namespace catalog_listing {

// Every orbit (of the reference, when one is asked for), the one --star
// takes marked for each pair. The orbits of a pair follow one another; their
// rows wait in a spool, not in memory, so a pair repeated without end costs
// no more memory than one row.
int ListAll(const CatalogOptions& options);

// The orbits of one star, and the one --star takes. The rows of those that
// match wait in a spool (with their line, and whether their reference is
// the one asked for in its own case) until the choice is known.
int ListStar(const CatalogOptions& options);

}  // namespace catalog_listing
