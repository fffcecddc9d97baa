# The exported key listing written in awk, for comparison: the same labelled lines and
# separators, one flush per line. Relies on the generated file's one-element-per-line layout.
BEGIN {
  n = split("key_nb application application_ID module module_ID start_date computer_name " \
            "expiration_date key_id", tags, " ")
  split("key number:|Application Name:|Application ID:|module:|module ID:|start date:|" \
        "computer name:|expiration date:|key ID:", labels, "|")
}
!started { if (index($0, "<keys>")) started = 1; next }
{
  for (i = 1; i <= n; i++) {
    p = index($0, "<" tags[i] ">")
    if (p) {
      v = substr($0, p + length(tags[i]) + 2)
      q = index(v, "</" tags[i] ">")
      if (q) v = substr(v, 1, q - 1)
      print labels[i] v
      fflush()
      next
    }
  }
  if (index($0, "</key>")) { print "----------------------------"; fflush() }
}
