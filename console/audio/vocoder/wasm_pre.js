// Standard error goes to the page console's error output, line by line.
Module['printErr'] = Module['printErr'] || function (text) { console.error(text); };
Module['print'] = Module['print'] || function (text) { console.log(text); };
