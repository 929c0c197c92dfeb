#!/usr/bin/env bash
# Stops the server start.sh started under ROOT and removes its folder.
# usage: stop.sh ROOT
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

remove_server
