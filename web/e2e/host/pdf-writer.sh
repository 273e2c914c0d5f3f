#!/bin/sh
# A CUPS backend for the print output test: it keeps each job's document, as
# the browser view's print sent it, as the file job-<id> in the folder of its
# device URI (pdf-writer:/<folder>). The file appears whole, by a rename, once
# the document has been read.
if [ $# -eq 0 ]; then
  echo 'file pdf-writer "Unknown" "Gradewise test document writer"'
  exit 0
fi
folder=${DEVICE_URI#pdf-writer:}
part="$folder/.job-$1"
if [ -n "$6" ]; then cat "$6"; else cat; fi >"$part" || exit 1
mv "$part" "$folder/job-$1"
