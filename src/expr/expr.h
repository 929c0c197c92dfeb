// The expression language: include this for the whole public API.
#pragma once

#include "expr/aggregates.h"
#include "expr/builtins.h"
#include "expr/exprerror.h"
#include "expr/functions.h"
#include "expr/identifiers.h"
#include "expr/node.h"
#include "expr/operations.h"
#include "expr/parser.h"
#include "expr/resulttype.h"
#include "expr/scanner.h"
