#!/bin/sh
# SPDX-License-Identifier: MIT
# Configures the product with BUILD_TESTING off in a folder of its own, with every test library
# made unfindable: CMake stops with an error if anything still looks for one.
#   configure_without_tests.sh SOURCE_DIR GENERATOR
set -eu
src=$1
generator=$2
dir=$(mktemp -d "${TMPDIR:-/tmp}/zemro-notests.XXXXXX")
trap 'rm -rf "$dir"' EXIT

if ! cmake -S "$src" -B "$dir" -G "$generator" -DBUILD_TESTING=OFF \
        -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
        -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
        -DCMAKE_DISABLE_FIND_PACKAGE_Qt6Test=ON >"$dir/configure.log" 2>&1; then
    cat "$dir/configure.log"
    echo "FAIL: the product does not configure without the test libraries"
    exit 1
fi
# No test or benchmark target was made.
for target in app_test core_tests bench_fetch; do
    if grep -q "^build $target:" "$dir/build.ninja" 2>/dev/null; then
        echo "FAIL: $target is part of the build with BUILD_TESTING off"
        exit 1
    fi
done
echo "configured without GoogleTest, Google Benchmark and Qt Test"
