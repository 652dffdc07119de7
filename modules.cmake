# The modules Kestrin ships, one row each, in the order of the built-in panel.
#
# Everything else that lists the modules comes from these rows: the build
# targets (gauges/CMakeLists.txt), the built-in panel with its screens, cases,
# labels and plates, which picture set tools/artwork draws into each
# resources/<module>/, the panel.cfg excerpt of the release package, the
# tests' count of the modules, and what the Windows build gives each module:
# its load address (BASE: each its own, 1 MiB apart, two for the primary
# flight display; the build checks that the images the linker made do not
# overlap) and the description in its version resource (DESCRIPTION). The
# tests hold each row to its module: the gauge name, the tokens it reads, the key events and named variables it uses,
# each token and key event named by the workbench (host/sim), each token read
# on the live page. The keywords are explained at the head of
# cmake/module_manifest.cmake.

kestrin_module(stall_warning       SOURCE gauges/stall_warning/stall_warning_gauge.cpp  ARTWORK stall_warning
               BASE 0x61000000  DESCRIPTION "CAUTION STALL warning light"
               PLACE 176 14        TOKENS 67
               NOTE "Glareshield, above the captain's display: the CAUTION STALL light.")

kestrin_module(pfd                 SOURCE gauges/pfd/pfd_gauge.cpp  ARTWORK pfd  GAUGE kestrin
               BASE 0x61100000  DESCRIPTION "Primary flight display"
               PLACE 40 96         BEHIND screen
               TOKENS 2 35 40 41 44 59 61 65 74 76 78 80 81 103 104 105 106 107 108 109 112 115 116 117 118 120 123
                      556 829 854
               NOTE "Captain's primary flight display: attitude, speed and altitude tapes,"
                    "compass rose, vertical speed, autopilot annunciations.")

kestrin_module(combi               SOURCE gauges/combi/combi_gauge.cpp  ARTWORK combi  GAUGE kestrin
               BASE 0x61300000  DESCRIPTION "Combined standby display: altimeter, barometric setting, airspeed"
               PLACE 405 96        BEHIND case
               TOKENS 61 74 75 76  EVENTS 65883 65884
               NOTE "Standby instruments in the centre: the combined standby display"
                    "(altimeter, barometric setting, airspeed) over the standby attitude"
                    "indicator. The two hot spots in the combined display's lower left corner"
                    "lower and raise the barometric setting.")
kestrin_module(standby_attitude    SOURCE gauges/standby_attitude/standby_attitude_gauge.cpp  ARTWORK standby_attitude
               BASE 0x61400000  DESCRIPTION "Standby attitude indicator"
               PLACE 415 306       BEHIND case
               TOKENS 69 78 80)

kestrin_module(standby_compass     SOURCE gauges/standby_compass/standby_compass_gauge.cpp  ARTWORK standby_compass
               BASE 0x61500000  DESCRIPTION "Standby magnetic compass"
               PLACE 650 24        BEHIND case
               TOKENS 83
               NOTE "Standby magnetic compass, up by the windshield.")

kestrin_module(wing_light_switch   SOURCE gauges/switches/switch_gauge.cpp  ARTWORK switch_lever
               BASE 0x61600000  DESCRIPTION "Wing light switch"
               PLACE 631 250       LABEL WING     GROUP "EXTERIOR LIGHTS"  TOKENS 621  EVENTS 66378
               NOTE "Switch panel on the right, upper row: EXTERIOR LIGHTS, left to right"
                    "WING, STROBE, TAXI, NAV, LOGO, BEACON.")
kestrin_module(strobe_light_switch SOURCE gauges/switches/switch_gauge.cpp  ARTWORK switch_lever
               BASE 0x61700000  DESCRIPTION "Strobe light switch"
               PLACE 671 250       LABEL STROBE   GROUP "EXTERIOR LIGHTS"  TOKENS 11   EVENTS 65560)
kestrin_module(taxi_light_switch   SOURCE gauges/switches/switch_gauge.cpp  ARTWORK switch_lever
               BASE 0x61800000  DESCRIPTION "Taxi light switch"
               PLACE 711 250       LABEL TAXI     GROUP "EXTERIOR LIGHTS"  TOKENS 369  EVENTS 66240)
kestrin_module(nav_light_switch    SOURCE gauges/switches/switch_gauge.cpp  ARTWORK switch_lever
               BASE 0x61900000  DESCRIPTION "Navigation light switch"
               PLACE 751 250       LABEL NAV      GROUP "EXTERIOR LIGHTS"  TOKENS 619  EVENTS 66379)
kestrin_module(logo_light_switch   SOURCE gauges/switches/switch_gauge.cpp  ARTWORK switch_lever
               BASE 0x61a00000  DESCRIPTION "Logo light switch"
               PLACE 791 250       LABEL LOGO     GROUP "EXTERIOR LIGHTS"  TOKENS 620  EVENTS 66376)
kestrin_module(beacon_light_switch SOURCE gauges/switches/switch_gauge.cpp  ARTWORK switch_lever
               BASE 0x61b00000  DESCRIPTION "Beacon light switch"
               PLACE 831 250       LABEL BEACON   GROUP "EXTERIOR LIGHTS"  TOKENS 368  EVENTS 66239)

kestrin_module(anti_ice_1_switch   SOURCE gauges/switches/switch_gauge.cpp  ARTWORK switch_lever
               BASE 0x61c00000  DESCRIPTION "Engine 1 anti-ice switch"
               PLACE 631 340       LABEL "ENG 1"  GROUP ANTI-ICE           TOKENS 883  EVENTS 66484
               NOTE "Middle row: ANTI-ICE, engine 1, engine 2, pitot heat, and the green ON"
                    "light that shows while either engine anti-ice is on.")
kestrin_module(anti_ice_2_switch   SOURCE gauges/switches/switch_gauge.cpp  ARTWORK switch_lever
               BASE 0x61d00000  DESCRIPTION "Engine 2 anti-ice switch"
               PLACE 671 340       LABEL "ENG 2"  GROUP ANTI-ICE           TOKENS 884  EVENTS 66485)
kestrin_module(pitot_heat_switch   SOURCE gauges/switches/switch_gauge.cpp  ARTWORK switch_lever
               BASE 0x61e00000  DESCRIPTION "Pitot heat switch"
               PLACE 711 340       LABEL PITOT    GROUP ANTI-ICE           TOKENS 13   EVENTS 65858)
kestrin_module(anti_ice_light      SOURCE gauges/engine_start/anti_ice_light_gauge.cpp  ARTWORK push_button
               BASE 0x61f00000  DESCRIPTION "ANTI-ICE ON light"
               PLACE 746 348       LABEL ON       GROUP ANTI-ICE           TOKENS 883 884)

kestrin_module(seat_belts_switch   SOURCE gauges/switches/switch_gauge.cpp  ARTWORK switch_lever
               BASE 0x62000000  DESCRIPTION "Seat belt sign switch"
               PLACE 631 430       LABEL BELTS    GROUP SIGNS              NAMED seatbelts
               NOTE "Lower row: cabin SIGNS (seat belts, no smoking), then the engine START"
                    "buttons, engine 1 and engine 2. The start buttons need an APU gauge that"
                    "provides \"apu\" (see INSTALL.txt); list that gauge before these lines.")
kestrin_module(no_smoking_switch   SOURCE gauges/switches/switch_gauge.cpp  ARTWORK switch_lever
               BASE 0x62100000  DESCRIPTION "No smoking sign switch"
               PLACE 671 430       LABEL "NO SMK" GROUP SIGNS              NAMED nosmoking)
kestrin_module(engine_1_start      SOURCE gauges/engine_start/engine_start_gauge.cpp  ARTWORK push_button
               BASE 0x62200000  DESCRIPTION "Engine 1 start button"
               PLACE 746 438       LABEL "ENG 1"  GROUP START              TOKENS 1 625      EVENTS 66300 65927
               NAMED apu)
kestrin_module(engine_2_start      SOURCE gauges/engine_start/engine_start_gauge.cpp  ARTWORK push_button
               BASE 0x62300000  DESCRIPTION "Engine 2 start button"
               PLACE 786 438       LABEL "ENG 2"  GROUP START              TOKENS 1 625 644  EVENTS 66301 65933
               NAMED apu)

kestrin_module(delayed_event       SOURCE gauges/delayed_event/delayed_event_gauge.cpp  ARTWORK delayed_event
               BASE 0x62400000  DESCRIPTION "Delayed event gauge"
               PLACE 826 506
               TOKENS 1 60 61 320 321  EVENTS 65595
               NOTE "The delayed event gauge has nothing to see or click; it only needs to be"
                    "on the panel. It sits in the lower right corner.")
