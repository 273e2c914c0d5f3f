document.getElementById("marker").dataset.ran = "yes";
