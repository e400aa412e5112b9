// In none of the declared folders.
