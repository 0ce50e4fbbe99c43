// The one unit that compiles the JSON value type's members which json.hpp declares made elsewhere:
// the same list, as definitions.

#define ORVAN_REPORTFOLD_JSON_EXTERN
#include "reportfold/config/json.hpp"
