#!/usr/bin/env bash
# Installs the companion PDF printer. (placeholder until the printer work lands)
exit 0
