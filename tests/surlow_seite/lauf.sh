#!/usr/bin/env bash
# The Surlow page in Debian's chromium; the browser driver comes from the
# shared page-test folder, installed there under its lock.
set -euo pipefail
cd "$(dirname "$0")"
if ! command -v chromium >/dev/null; then
  echo "chromium not installed (tools/setup.sh installs it)" >&2
  exit 1
fi
bash ../seiten/module.sh
export PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1
exec node --test --test-concurrency=1 editor.test.mjs
