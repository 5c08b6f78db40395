rem Tavrin demo fab: the same year of lots under four dispatch rules and with the
rem random lot starts. Run it from the top of the source tree with
rem     build/default/bin/tavrin --batch examples/demo/demo.bat -j 2
set TAVRIN_IN_DIR=examples/demo
set TAVRIN_OUT_DIR=batch_out
Tavrin -t 525600 -use 43200 -set_rand 4711 -batch_wait 240 -out own_rules > own_rules.txt
Tavrin -t 525600 -use 43200 -set_rand 4711 -batch_wait 240 -all_cr -out all_cr
Tavrin -t 525600 -use 43200 -set_rand 4711 -batch_wait 240 -all_edd -out all_edd
Tavrin -t 525600 -use 43200 -set_rand 4711 -batch_wait 240 -in_strt random_starts.strt -out random
