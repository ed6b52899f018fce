#!/usr/bin/env bash
# The norvane command where the package does not run: Linux's own node, which the entry refuses.
# What needs no binary (the usage, the version, a bad command line) still answers; everything
# else fails with the entry's one-line message and exit code 1, never a stack trace.
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
node --test "$ROOT/tests/wine/cli/command_linux_checks.js"
