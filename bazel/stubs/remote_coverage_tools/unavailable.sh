#!/bin/sh
# Stands in for Bazel's coverage tools, which this workspace does not fetch.
echo "error: coverage tools are not available in this workspace (bazel coverage is not supported)" >&2
exit 1
