#!/usr/bin/env bash
# Installs the browser driver from the lock file once; several page tests may
# start at the same moment, so the install runs under a lock.
set -euo pipefail
cd "$(dirname "$0")"
export PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1
exec 9>.module.lock
flock 9
if [ ! -f node_modules/.fertig ]; then
  rm -rf node_modules
  npm ci --no-audit --no-fund
  touch node_modules/.fertig
fi
