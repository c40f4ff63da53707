/* The companion module: its code comes whole from the companion's static
 * library, of which only InitBreltNetSubSystem and DeinitBreltNetSubSystem
 * are visible. */
