#!/bin/sh
# Stands in for a helper that hangs: reads nothing, answers nothing.
exec sleep 60
